// @ts-check
'use strict';
// Opens the frame channel between the page and the main process: one end
// goes to the main process, the other to the page, which is isolated from
// this script and from Node.
const { ipcRenderer } = require('electron');

const channel = new MessageChannel();
ipcRenderer.postMessage('camera-port', null, [channel.port1]);
// To this window only (a file: page has no origin to name); the page checks
// that the message came from its own window.
window.addEventListener('DOMContentLoaded', () => {
  window.postMessage('camera-port', '*', [channel.port2]);
});
