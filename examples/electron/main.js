// @ts-check
'use strict';
// Kestro Camera fed from Electron. The main process holds the camera: it
// loads the addon (never a renderer), installs the camera and follows its
// status to "active", then prepares and starts it. The renderer draws the
// frames and posts them here over a MessagePort; each one is pushed as it
// arrives. Run with `npm start` on a Mac, from "/Applications/Kestro Live.app"
// once packaged (the system activates camera extensions only from there).
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');
const { app, BrowserWindow, ipcMain } = require('electron');
const camera = require('kestro-camera-bridge');
const { frameOf } = require('./frames.js');

/** @type {import('kestro-camera-bridge').CameraConfig} */
const CONFIG = { width: 1280, height: 720, fps: 30, pixelFormat: 'bgra' };
// The first install waits for the user to allow the extension in System Settings.
const ACTIVATION_TIMEOUT_MS = 10 * 60 * 1000;

/**
 * Asks for the camera and waits until the system lists it.
 * @param {(status: import('kestro-camera-bridge').CameraStatus) => void} show
 */
async function activate(show) {
  const request = camera.install();
  if (!request.ok) {
    throw new Error(request.error);
  }
  const began = Date.now();
  for (;;) {
    const status = await camera.getStatus();
    show(status);
    if (status.cameraStatus === 'active') {
      return;
    }
    if (status.cameraStatus === 'error' || status.cameraStatus === 'restart-required') {
      throw new Error(status.reason ?? `the camera is "${status.cameraStatus}"`);
    }
    if (Date.now() - began > ACTIVATION_TIMEOUT_MS) {
      throw new Error(`the camera is still "${status.cameraStatus}": ${status.reason ?? 'no reason given'}`);
    }
    await sleep(250);
  }
}

/**
 * The page's end of the frame channel: frames in, the camera's counts out.
 * @param {Electron.MessagePortMain} port
 */
function serveFrames(port) {
  let ready = false;
  let refused = 0;
  let failures = 0;
  /** @param {object} message */
  const tell = (message) => port.postMessage(message);

  port.on('message', ({ data: message }) => {
    const frame = frameOf(message);
    if (!ready || frame === null) {
      // Before the camera runs, or not a 1280 x 720 BGRA frame: counted, not pushed.
      refused += 1;
      return;
    }
    try {
      // Never blocks: a frame the camera has not taken yet is dropped and counted.
      camera.pushFrame({ ...CONFIG, timestampUs: Math.round(performance.now() * 1000), data: frame });
    } catch (error) {
      failures += 1;
      tell({ type: 'error', message: error instanceof Error ? error.message : String(error) });
    }
  });
  port.start();

  const counts = setInterval(() => {
    if (!ready) {
      return;  // the activation reports its own progress
    }
    camera.getStatus().then(({ framesReceived, framesDropped, reason }) => {
      tell({ type: 'status', framesReceived, framesDropped, refused, failures, reason });
    }, (error) => tell({ type: 'error', message: error.message }));
  }, 1000);
  port.on('close', () => clearInterval(counts));

  activate((status) => tell({ type: 'status', cameraStatus: status.cameraStatus, reason: status.reason }))
    .then(() => {
      camera.prepare(CONFIG);
      camera.start(CONFIG);
      ready = true;
      tell({ type: 'ready', width: CONFIG.width, height: CONFIG.height, fps: CONFIG.fps });
    })
    .catch((error) => tell({ type: 'error', message: error.message }));
}

function createWindow() {
  const window = new BrowserWindow({
    width: 1320,
    height: 860,
    title: 'Kestro Camera',
    webPreferences: {
      preload: path.join(__dirname, 'preload.js'),
      contextIsolation: true,
      sandbox: true,
      nodeIntegration: false,
    },
  });
  // The port comes from this window's own page, and from nowhere else.
  /** @param {Electron.IpcMainEvent} event */
  const onPort = (event) => {
    if (event.sender !== window.webContents || event.senderFrame !== window.webContents.mainFrame ||
        event.ports.length !== 1) {
      return;
    }
    serveFrames(event.ports[0]);
  };
  ipcMain.on('camera-port', onPort);
  window.on('closed', () => ipcMain.off('camera-port', onPort));
  window.loadFile(path.join(__dirname, 'index.html'));
}

app.whenReady().then(createWindow);
app.on('window-all-closed', () => app.quit());
// The camera stays installed for video programs; only our stream ends.
app.on('will-quit', () => {
  try {
    camera.stop();
  } catch (error) {
    console.error(`stop: ${error instanceof Error ? error.message : error}`);
  }
  camera.cleanup();
});
