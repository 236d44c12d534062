#!/usr/bin/env node
'use strict';
// The table rows of one section of a Markdown page, read by markdown-it, as
// JSON for the checks written in Python: [{ "line": N, "head": bool,
// "cells": [...] }], each cell as its Markdown source. A row with fewer cells
// than its table's head is filled with empty ones, as the page shows it.
//   node scripts/markdownTables.js FILE HEADING
const fs = require('node:fs');
const MarkdownIt = require('markdown-it');

function sectionRows(text, heading) {
  const tokens = new MarkdownIt().parse(text, {});
  const rows = [];
  let level = null;  // of the section's heading, once it is found
  let row = null;
  let head = false;
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type === 'heading_open') {
      const depth = Number(token.tag.slice(1));
      if (level !== null && depth <= level) {
        break;
      }
      if (level === null && tokens[i + 1].content === heading) {
        level = depth;
      }
    } else if (level === null) {
      continue;
    } else if (token.type === 'thead_open' || token.type === 'thead_close') {
      head = token.type === 'thead_open';
    } else if (token.type === 'tr_open') {
      row = { line: token.map[0] + 1, head, cells: [] };
    } else if (token.type === 'inline' && row) {
      row.cells.push(token.content);
    } else if (token.type === 'tr_close') {
      rows.push(row);
      row = null;
    }
  }
  return level === null ? null : rows;
}

function main(argv) {
  if (argv.length !== 2) {
    process.stderr.write('usage: node scripts/markdownTables.js FILE HEADING\n');
    return 64;
  }
  const [file, heading] = argv;
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    process.stderr.write(`markdownTables: ${error.message}\n`);
    return 1;
  }
  process.stdout.write(`${JSON.stringify(sectionRows(text, heading))}\n`);
  return 0;
}

if (require.main === module) {
  process.exitCode = main(process.argv.slice(2));
}

module.exports = { sectionRows };
