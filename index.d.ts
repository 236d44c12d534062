// Types of the Kestro Camera bridge. The camera takes one format only:
// 1280 x 720 pixels, BGRA, 30 frames per second.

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
  /** Required; the sample is stamped with the host clock instead. */
  timestampUs: number;
  /** Exactly 3,686,400 bytes; a typed array or Buffer is refused, pass its ArrayBuffer. */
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
  producerRunning: boolean;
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
  /** Present only when the camera is not simply usable. */
  reason?: string;
}

/**
 * The result of `install` and `uninstall`. `ok: true` means only that the
 * request was handed to the system; its outcome shows in `getStatus`.
 */
export type ActivationResult =
  | { ok: true }
  | {
      ok: false;
      /** Why nothing was requested: the application is not under /Applications. */
      error: string;
    };

/** The camera's status; the discovery runs off the JavaScript thread. Rejects with an Error when it fails. */
export function getStatus(): Promise<CameraStatus>;
/** Asks the system to activate the camera extension; returns at once and never throws. */
export function install(): ActivationResult;
/** Closes the connection to the camera, then asks the system to deactivate the extension; never throws. */
export function uninstall(): ActivationResult;

/** Checks the configuration and opens the connection to the camera's sink stream. */
export function prepare(config: CameraConfig): void;
/** As prepare, then starts the sink stream and resets the frame counters. */
export function start(config: CameraConfig): void;
/** Queues one frame, or drops it (counted) while the previous one has not been taken; never blocks. */
export function pushFrame(frame: CameraFrame): void;
/** Stops the sink stream; the connection stays open for a later start. */
export function stop(): void;
/** Closes the connection; never throws. */
export function cleanup(): void;
