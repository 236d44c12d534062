#!/usr/bin/env node
'use strict';
// Every relative link in the repository's Markdown pages names a file or
// folder that exists (and a heading, where it names one in a page), and every
// path a page quotes as code is one that exists: a page that moved, or a
// file it names that moved, is caught here rather than by a reader.
//   node scripts/check-docs.js [--root CHECKOUT]      default: this checkout
// A quoted path is checked when its first part is a file or folder at the top
// of the checkout, or when it starts with ./ or ../; build output and
// placeholders (`build/Release/`, `prebuilds/<platform>-<arch>/`) are not, as
// neither is in a checkout.
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const MarkdownIt = require('markdown-it');

const markdown = new MarkdownIt();

// A path as a page quotes it: plain name characters between slashes, no
// placeholder, wildcard or alternatives.
const QUOTED_PATH = /^(\.{1,2}\/)*[\w.+-]+(\/[\w.+-]+)*\/?$/;

// Headings' anchors as the repository's host makes them: lower case, spaces
// to hyphens, punctuation dropped, a repeat numbered.
function anchors(tokens) {
  const seen = new Map();
  const found = new Set();
  tokens.forEach((token, i) => {
    if (token.type !== 'heading_open') return;
    const text = tokens[i + 1].children.map((child) => child.content).join('');
    const slug = text.toLowerCase().trim().replace(/[^\p{L}\p{N}\s_-]/gu, '').replace(/\s/g, '-');
    const count = seen.get(slug) ?? 0;
    seen.set(slug, count + 1);
    found.add(count === 0 ? slug : `${slug}-${count}`);
  });
  return found;
}

function parse(file) {
  const tokens = markdown.parse(fs.readFileSync(file, 'utf8'), {});
  return { tokens, anchors: anchors(tokens) };
}

// The links, the code spans and the words of shell blocks of a page, each
// with its line.
const SHELL = new Set(['sh', 'bash', 'shell', 'console']);
function* references(tokens) {
  let line = 1;
  for (const token of tokens) {
    if (token.map) line = token.map[0] + 1;
    if (token.type === 'fence' && SHELL.has(token.info.trim())) {
      const lines = token.content.split('\n');
      for (let i = 0; i < lines.length; i++) {
        for (const word of lines[i].replace(/#.*/, '').split(/[\s"'`=(),;:]+/)) {
          if (word) yield { kind: 'quoted', target: word, line: line + 1 + i };
        }
      }
    }
    let at = line;
    for (const child of token.children ?? []) {
      if (child.type === 'softbreak' || child.type === 'hardbreak') at++;
      else if (child.type === 'link_open') yield { kind: 'link', target: child.attrGet('href'), line: at };
      else if (child.type === 'image') yield { kind: 'link', target: child.attrGet('src'), line: at };
      else if (child.type === 'code_inline') yield { kind: 'quoted', target: child.content.trim(), line: at };
    }
  }
}

// What a fresh checkout holds: its files, the folders above them, and each
// file's name without its extension (pages name a class by its stem).
function checkout(files) {
  const known = new Set();
  for (const file of files) {
    known.add(file);
    known.add(file.replace(/\.[^./]+$/, ''));
    for (let folder = path.dirname(file); folder !== '.'; folder = path.dirname(folder)) known.add(folder);
  }
  return known;
}

// Problems of the Markdown pages among `files` (the checkout's files,
// relative to `root`), as "page:line: what".
function checkDocs(root, files) {
  const known = checkout(files);
  const top = new Set(files.map((file) => file.split('/')[0]));
  const exists = (relative) => known.has(relative.replace(/\/$/, '')) || relative === '';
  const inside = (absolute) => {
    const relative = path.relative(root, absolute);
    return relative.startsWith('..') || path.isAbsolute(relative) ? null : relative;
  };
  const pages = new Map();
  const page = (relative) => {
    if (!pages.has(relative)) pages.set(relative, parse(path.join(root, relative)));
    return pages.get(relative);
  };
  const problems = [];
  for (const relative of files.filter((file) => file.endsWith('.md'))) {
    const folder = path.dirname(path.join(root, relative));
    for (const { kind, target, line } of references(page(relative).tokens)) {
      const where = `${relative}:${line}`;
      if (kind === 'link') {
        if (/^[a-z][a-z0-9+.-]*:/i.test(target) || target.startsWith('//')) continue;  // another site
        const [name, fragment] = target.split('#', 2);
        const named = name ? inside(path.resolve(folder, decodeURIComponent(name))) : relative;
        if (named === null) {
          problems.push(`${where}: link ${target} leaves the checkout`);
        } else if (!exists(named)) {
          problems.push(`${where}: link ${target} names ${named}, which does not exist`);
        } else if (fragment && named.endsWith('.md') && !page(named).anchors.has(fragment)) {
          problems.push(`${where}: link ${target}: ${named} has no heading #${fragment}`);
        }
        continue;
      }
      if (!QUOTED_PATH.test(target) || !target.includes('/')) continue;
      let candidates;
      if (target.startsWith('./') || target.startsWith('../')) {
        // Beside the page, or a command run from the top of the checkout.
        candidates = [path.resolve(folder, target), path.resolve(root, target)].map(inside).filter((c) => c !== null);
      } else if (top.has(target.split('/')[0])) {
        candidates = [target];
      } else {
        continue;  // not a path from the top of the checkout: a build's output, a page elsewhere
      }
      if (candidates.length > 0 && !candidates.some(exists)) problems.push(`${where}: ${target} does not exist`);
    }
  }
  return problems;
}

// The checkout's files: those git tracks or would add, or, outside a git
// checkout, every file but installed dependencies and build folders.
function checkoutFiles(root) {
  try {
    return execFileSync('git', ['ls-files', '--cached', '--others', '--exclude-standard'],
      { cwd: root, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).split('\n')
      .filter((file) => file && fs.existsSync(path.join(root, file)));
  } catch {
    return fs.readdirSync(root, { recursive: true, withFileTypes: true })
      .filter((entry) => entry.isFile())
      .map((entry) => path.relative(root, path.join(entry.parentPath ?? entry.path, entry.name)))
      .filter((file) => !/(^|\/)(node_modules|build[^/]*)\//.test(file));
  }
}

module.exports = { checkDocs, checkoutFiles };

if (require.main === module) {
  const at = process.argv.indexOf('--root');
  if (at >= 0 && !process.argv[at + 1]) {
    console.error('usage: check-docs.js [--root CHECKOUT]');
    process.exit(64);
  }
  const root = path.resolve(at >= 0 ? process.argv[at + 1] : path.join(__dirname, '..'));
  const problems = checkDocs(root, checkoutFiles(root));
  for (const problem of problems) console.error(`check-docs: ${problem}`);
  if (problems.length > 0) process.exit(1);
  console.log('check-docs: every link and quoted path in the Markdown pages names what exists');
}
