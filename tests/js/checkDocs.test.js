'use strict';
// The Markdown pages' check: it names each stale link and quoted path, lets
// build output, placeholders and other sites be, and passes this checkout.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..', '..');
const { checkDocs, checkoutFiles } = require(path.join(root, 'scripts', 'check-docs.js'));

test('every link and quoted path in this checkout\'s pages names what exists', () => {
  assert.deepEqual(checkDocs(root, checkoutFiles(root)), []);
});

test('a stale link or path is named with its page and line; what no checkout holds is not', (t) => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kestro-docs-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const files = {
    'lib/tool.js': '',
    'lib/Part.h': '',
    'docs/guide.md': [
      '# Guide',
      '## The `tool` command, once',
      '## The `tool` command, once',
      'See [the top](../README.md#kestro), `../lib/tool.js` and `../lib/gone.js`.',
    ].join('\n'),
    'README.md': [
      '# Kestro',                                                     // 1
      '[guide](docs/guide.md#the-tool-command-once-1) [site](https://example.com/x) [here](#kestro)',
      '[gone](docs/gone.md) [no heading](docs/guide.md#nowhere) [out](../elsewhere.md)',
      '`lib/tool.js` `lib/Part` `lib/missing.js` `build/Release/` `prebuilds/<platform>-<arch>/`',
      '`./lib/tool.js` `../lib/tool.js` `Contents/Info.plist`',        // 5
      '',
      '```sh',
      'node lib/tool.js --out build/x   # lib/commented.js',
      'node lib/absent.js',
      '```',                                                          // 10
      '```json',
      '{ "afterPack": "./lib/absent.js" }',
      '```',
    ].join('\n'),
    // Installed dependencies and build folders are not the checkout's pages.
    'node_modules/dep/README.md': '[gone](nothing.md)',
    'build/notes.md': '[gone](nothing.md)',
  };
  for (const [file, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, file)), { recursive: true });
    fs.writeFileSync(path.join(dir, file), text);
  }
  const found = checkoutFiles(dir).sort();
  assert.deepEqual(found, ['README.md', 'docs/guide.md', 'lib/Part.h', 'lib/tool.js']);
  assert.deepEqual(checkDocs(dir, found), [
    'README.md:3: link docs/gone.md names docs/gone.md, which does not exist',
    'README.md:3: link docs/guide.md#nowhere: docs/guide.md has no heading #nowhere',
    'README.md:3: link ../elsewhere.md leaves the checkout',
    'README.md:4: lib/missing.js does not exist',
    'README.md:9: lib/absent.js does not exist',
    'docs/guide.md:4: ../lib/gone.js does not exist',
  ]);
});
