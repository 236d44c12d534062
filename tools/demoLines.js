'use strict';
// The demo's progress lines. A line that rewrites itself on a terminal is cut
// to the terminal's width, so each puts what tells whether the road works
// first (the two rates, drops, latency) and the running counts last.

// `text` cut so that it never wraps in `columns`.
function fit(text, columns) {
  const width = Math.max(20, (columns || 80) - 1);
  return text.length > width ? text.slice(0, width) : text;
}

// The viewer's last tick: its rate and latency, then what it has seen.
function viewerParts(tick) {
  if (!tick) {
    return { key: 'viewer waiting', counts: '' };
  }
  const { window: w, total: t } = tick;
  return {
    key: `viewer ${w.fps.toFixed(1)} fps` + (w.latencyMs ? `  latency ${w.latencyMs.p50.toFixed(1)} ms` : ''),
    counts: `seen ${t.producer} producer, ${t.black} black`,
  };
}

function viewerLine(tick) {
  const { key, counts } = viewerParts(tick);
  return counts ? `${key}; ${counts}` : key;
}

// While pushing: `status` is the bridge's getStatus(), `tick` the viewer's last.
function pushLine({ seconds, pushFps, status, tick }) {
  const viewer = viewerParts(tick);
  return `   ${seconds.toFixed(1)} s  pushing ${pushFps.toFixed(1)} fps  ${viewer.key}  ` +
    `dropped ${status.framesDropped}  |  received ${status.framesReceived}  ` +
    `queue ${status.queueCount}/${status.queueCapacity}` + (viewer.counts ? `  ${viewer.counts}` : '');
}

module.exports = { fit, pushLine, viewerLine };
