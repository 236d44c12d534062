// Types of the Kestro Camera bridge. The camera takes one format only:
// 1280 x 720 pixels, BGRA, 30 frames per second. The same declarations serve
// `require('kestro-camera-bridge')` and `import ... from 'kestro-camera-bridge'`.

/** The configuration of `prepare` and `start`. */
export interface CameraConfig {
  /** 1280 */
  width: number;
  /** 720 */
  height: number;
  /** 30 */
  fps: number;
  /** "bgra" or "bgra8", in any letter case. */
  pixelFormat: string;
}

/** One frame for `pushFrame`: 720 rows of 1280 BGRA pixels, 5,120 bytes per row, no padding. */
export interface CameraFrame {
  /** 1280 */
  width: number;
  /** 720 */
  height: number;
  /** 30 */
  fps: number;
  /** Required, a number; its value is not used: the sample is stamped with the host clock. */
  timestampUs: number;
  /**
   * The pixels: an `ArrayBuffer` of exactly 3,686,400 bytes, the whole of
   * which is sent. A typed array or a Buffer is refused with a TypeError, and
   * its `.buffer` is only right when the view covers that whole ArrayBuffer:
   * a view with an offset, or a pooled or sliced Buffer, has a larger
   * `.buffer` (refused with a RangeError) or one whose other bytes would be
   * sent. Copy such a view out first:
   * `view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength)`.
   */
  data: ArrayBuffer;
}

/** Activation state words, and "active" once the system lists the camera. */
export type CameraStatusWord =
  | 'unknown'
  | 'activation-requested'
  | 'awaiting-user-approval'
  | 'activation-completed'
  | 'deactivation-requested'
  | 'deactivation-awaiting-user-approval'
  | 'deactivation-completed'
  | 'restart-required'
  | 'error'
  | 'active';

/** What the status query reports. */
export interface CameraStatus {
  supported: boolean;
  toolAvailable: boolean;
  installed: boolean;
  sourceRegistered: boolean;
  /**
   * The sink stream was started by `start` and still carries frames. False
   * once the bridge knows its camera restarted (its device left the system's
   * list, or a new device carries the camera's identifier): frames are then
   * only dropped, and `reason` says to call `prepare()` and `start()`, which
   * reconnect it. A full queue or a refused enqueue is not such a sign.
   */
  producerRunning: boolean;
  /** Always the same as `producerRunning`. */
  streaming: boolean;
  extensionResponsive: boolean;
  queueCount: number;
  queueCapacity: number;
  deviceName: string;
  cameraStatus: CameraStatusWord;
  framesReceived: number;
  framesDropped: number;
  width: number;
  height: number;
  fps: number;
  /**
   * Present only when the camera is not simply usable, for example
   * "Kestro Camera restarted; call prepare() and start() to reconnect."
   */
  reason?: string;
}

/**
 * The result of `install` and `uninstall`. `ok: true` means only that the
 * request was handed to the system; its outcome shows in `getStatus`. While
 * an earlier request has not finished, a new one is dropped without a word and
 * the answer is still `ok: true`: follow `getStatus().cameraStatus` before
 * asking again.
 */
export type ActivationResult =
  | { ok: true }
  | {
      ok: false;
      /** Why nothing was requested: the application is not under /Applications. */
      error: string;
    };

/**
 * The camera's status; the discovery runs off the JavaScript thread.
 * @returns a promise that rejects with an Error when the query fails.
 */
export function getStatus(): Promise<CameraStatus>;
/**
 * Asks the system to activate the camera extension; returns at once and never
 * throws. Outside /Applications it answers `ok: false` with the error and asks
 * nothing; while a request is pending it drops this one (still `ok: true`).
 */
export function install(): ActivationResult;
/**
 * Closes the connection to the camera, then asks the system to deactivate the
 * extension; returns at once and never throws. Outside /Applications it only
 * answers `ok: false` with the error: the connection stays open and the frames
 * keep flowing. While a request is pending the connection is closed but the
 * deactivation is dropped (still `ok: true`).
 */
export function uninstall(): ActivationResult;

/**
 * Checks the configuration and opens the connection to the camera's sink
 * stream; when it is open already, nothing changes.
 * @throws {TypeError} not exactly one object ("Expected one configuration object."), or a key missing or of the
 *   wrong type.
 * @throws {RangeError} anything but 1280 x 720, 30 fps, "bgra" or "bgra8".
 * @throws {Error} the camera is not found or its sink stream cannot be opened; the message says why.
 *   "CoreMediaIO returned an invalid object list." means that the system lists no camera device at all: on a Mac
 *   with no camera of its own, before this one is active. Call `install()` and follow `getStatus()` until
 *   `cameraStatus` is "active", then `prepare` again.
 */
export function prepare(config: CameraConfig): void;
/**
 * As prepare, then starts the sink stream and sets the frame counters to 0.
 * Frames pushed from another thread while it waits on the system count in the
 * run it starts. When it is started already, nothing changes (the counters
 * keep counting); after `stop` it starts again from 0.
 * @throws {TypeError} as prepare.
 * @throws {RangeError} as prepare; a running stream keeps running.
 * @throws {Error} the connection cannot be opened, or the stream does not start.
 */
export function start(config: CameraConfig): void;
/**
 * Queues one frame for the camera and returns at once; never blocks. The frame
 * is dropped and counted in `framesDropped`, with no error, whenever the
 * stream is not running (before `start`, after `stop` or `cleanup`, or once
 * its camera restarted; then even a frame of the wrong size is only dropped),
 * while the camera has not taken the previous one, and while another thread's
 * `prepare`, `start`, `stop`, `cleanup` or `uninstall` waits on the system. A
 * status query, a worker that loads the addon, or a `start` or `prepare` that
 * changes nothing never costs a frame.
 * @throws {TypeError} not exactly one object, a key missing or of the wrong type, or `data` not an ArrayBuffer.
 *   With no frame object the message is "Expected one configuration object.", as for `prepare`: pass the frame.
 * @throws {RangeError} while the stream runs, whatever another thread is doing: not 1280 x 720 at 30 fps, or `data`
 *   not exactly 3,686,400 bytes (counted as dropped). The message is "Frame must be 1280x720 BGRA at 30 fps." for
 *   both: a frame that says 1280 x 720 gets it when its `data` is the larger `.buffer` of a view or of a pooled
 *   Buffer; copy the view out as `CameraFrame.data` says.
 * @throws {Error} the platform could not make or queue the frame (counted as dropped).
 */
export function pushFrame(frame: CameraFrame): void;
/**
 * Stops the sink stream; the connection stays open for a later start. When
 * the stream is not running, nothing happens.
 * @throws {Error} the stream did not stop; it counts as still running.
 */
export function stop(): void;
/** Stops the stream if it runs and closes the connection; any time, any number of times; never throws. */
export function cleanup(): void;
