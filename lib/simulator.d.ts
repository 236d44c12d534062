// kestro-camera-bridge/simulator: a simulated Kestro Camera for an
// application's tests on Linux. Every function throws (or rejects) with an
// Error on other platforms and when this package carries no build of the
// simulated camera.

/** The simulated application, under /Applications/, whose frames the camera takes. */
export const APP_PATH: '/Applications/Kestro Live.app';
/** Bytes of one 1280 x 720 BGRA frame: 3,686,400. */
export const FRAME_BYTES: number;

export interface StartOptions {
  /**
   * The runtime folder; default a fresh one in the temporary directory,
   * removed at stop(). A missing one is made (and removed at stop()); a file,
   * a link, another user's folder or one that cannot be made or written is
   * refused with an Error that says so, and so is a folder that another
   * simulated camera (`kestro-camera simulate`, or startCamera elsewhere)
   * runs in, naming its processes.
   */
  runtimeDir?: string;
  /** The application path under /Applications/ (default APP_PATH). */
  appPath?: string;
  /**
   * Lay out the application bundle with the extension and install it through
   * the bridge in this process, as the application does; this process's
   * environment then points at the camera. Default: the extension program is
   * started directly and only the application's signed identity is laid out;
   * frames flow, but the application's getStatus() then gives the reason
   * "Kestro Camera Extension is missing from this app bundle." and its
   * install() activates nothing.
   */
  activate?: boolean;
}

/** One frame as a video program received it. */
export interface CameraFrame {
  /** 'black' when every pixel is 00 00 00 FF, else 'producer'. */
  kind: 'black' | 'producer';
  /** The frame's 3,686,400 BGRA bytes, rows packed (a Buffer in Node). */
  data: Uint8Array;
  /** Its presentation time stamp on the host clock in ns (for producer frames, taken in pushFrame); null if it had none. */
  presentationTimeNs: bigint | null;
  /** When the reader received it, on the host clock in ns. */
  receivedTimeNs: bigint;
  /** Its place among the frames this reader received, from 0. */
  index: number;
  /** The camera's number for it, one more for each frame the camera sends. */
  sequenceNumber: number;
  /** Frames the camera sent since the frame read before this one that the reader dropped. */
  droppedBefore: number;
}

export interface ReaderOptions {
  /** Frames kept while nobody reads them; older ones are dropped and counted (default 30, a whole number 1 or more). */
  maxQueued?: number;
  /** How long the reader waits for the camera to appear, in seconds (default 10). */
  waitSeconds?: number;
}

/** Reads the camera's source stream; also an async iterable of its frames until closed. */
export interface CameraReader extends AsyncIterable<CameraFrame> {
  /**
   * Frames the camera sent this reader, from its first, that read() will not return: let go because more
   * than maxQueued waited unread, or never received (gaps in the camera's sequence numbers).
   */
  readonly dropped: number;
  /** The next frame; rejects when none comes within timeoutMs (default 10000) or the reader ended. */
  read(options?: { timeoutMs?: number }): Promise<CameraFrame>;
  /** Ends the reader's process. */
  close(): Promise<void>;
}

export interface SimulatedCamera {
  /** The runtime folder: KESTRO_STANDIN_RUNTIME_DIR. */
  readonly runtimeDir: string;
  /** The simulated application: KESTRO_STANDIN_MAIN_BUNDLE. */
  readonly appPath: string;
  /** The environment the application's process needs to see and feed this camera. */
  readonly env: Readonly<{ KESTRO_STANDIN_RUNTIME_DIR: string; KESTRO_STANDIN_MAIN_BUNDLE: string }>;
  /** The extension program's process id when this started it directly, else null. */
  readonly pid: number | null;
  /** Resolves with a description if the extension program ends before stop(). */
  readonly ended: Promise<string>;
  openReader(options?: ReaderOptions): Promise<CameraReader>;
  /** Ends the readers and the camera, and removes the runtime folder if it made it. */
  stop(): Promise<void>;
}

/**
 * Starts the simulated camera; resolves once it is published. Rejects with a
 * TypeError when the options are not an object of the keys above with their
 * types (`activate: "yes"`, `{ fps: 60 }`).
 */
export function startCamera(options?: StartOptions): Promise<SimulatedCamera>;
