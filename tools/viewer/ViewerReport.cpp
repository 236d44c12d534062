/*
 * Turns the viewer's events and counts into output, one line per event, as a JSON object or as a
 * sentence for people. Each reporting method builds its whole text first and hands it to line(),
 * the one place that writes, so quiet mode and flushing are settled there. countsJson and
 * countsText render the same Counts for ticks and for the summary. The JSON is put together by
 * hand, so paths, the camera's ID and the reason pass through quoted() and fractions through
 * number() to keep it valid.
 */
#include "ViewerReport.h"

#include <cmath>

namespace kestro::viewer {
namespace {

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // char may be signed: without the cast a UTF-8 byte such as 0xC3 could be negative, pass the
    // test against 0x20 and be escaped as a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinity, so a value that is not finite is written as 0.000.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::isfinite(value) ? value : 0.0);
  return text;
}

std::string orNull(const std::string& path) { return path.empty() ? "null" : quoted(path); }
// Tests the optional and not the number, so a pattern number of 0 prints as 0.
std::string orNull(std::optional<uint32_t> value) { return value ? std::to_string(*value) : "null"; }

// Returns the members without enclosing braces: tick() wraps them into its "window" and "total"
// objects, while summary() splices them into its own. Keys are present even without a value;
// latencyMs, firstNumber and lastNumber are then null.
std::string countsJson(const Counts& c) {
  std::string latency = "null";
  if (c.latency) {
    latency = "{\"p50\":" + number(c.latency->p50Ms) + ",\"p99\":" + number(c.latency->p99Ms) +
              ",\"max\":" + number(c.latency->maxMs) + "}";
  }
  return "\"frames\":" + std::to_string(c.frames) + ",\"black\":" + std::to_string(c.black) +
         ",\"producer\":" + std::to_string(c.producer) + ",\"malformed\":" + std::to_string(c.malformed) +
         ",\"fps\":" + number(c.fps) + ",\"longestGapMs\":" + number(c.longestGapMs) + ",\"latencyMs\":" + latency +
         ",\"patternFrames\":" + std::to_string(c.patternFrames) + ",\"firstNumber\":" + orNull(c.firstNumber) +
         ",\"lastNumber\":" + orNull(c.lastNumber) + ",\"outOfOrder\":" + std::to_string(c.outOfOrder) +
         ",\"numbersSkipped\":" + std::to_string(c.numbersSkipped) +
         ",\"patternMismatches\":" + std::to_string(c.patternMismatches) +
         ",\"timeStampsBackwards\":" + std::to_string(c.timeStampsBackwards) +
         ",\"missed\":" + std::to_string(c.missed) +
         ",\"fromFullQueue\":" + std::to_string(c.fromFullQueue);
}

// The rates and the longest gap are always shown, the trouble counters only once they are above
// zero. The number of frames is left out here; summary() puts it in front.
std::string countsText(const Counts& c) {
  char text[256];
  std::snprintf(text, sizeof text, "%5.1f fps  black %llu  producer %llu  longest gap %.1f ms", c.fps,
                static_cast<unsigned long long>(c.black), static_cast<unsigned long long>(c.producer), c.longestGapMs);
  std::string out = text;
  if (c.latency) {
    std::snprintf(text, sizeof text, "  latency p50 %.2f ms p99 %.2f ms", c.latency->p50Ms, c.latency->p99Ms);
    out += text;
  }
  if (c.malformed > 0) {
    out += "  malformed " + std::to_string(c.malformed);
  }
  if (c.patternMismatches > 0 || c.outOfOrder > 0) {
    out += "  pattern mismatches " + std::to_string(c.patternMismatches) + ", out of order " +
           std::to_string(c.outOfOrder);
  }
  if (c.timeStampsBackwards > 0) {
    out += "  time stamps backwards " + std::to_string(c.timeStampsBackwards);
  }
  if (c.missed > 0) {
    out += "  missed " + std::to_string(c.missed);
  }
  if (c.fromFullQueue > 0) {
    out += "  taken from a full queue " + std::to_string(c.fromFullQueue);
  }
  return out;
}

}  // namespace

void ViewerReport::line(const std::string& text) {
  if (quiet_) {
    return;
  }
  std::fputs(text.c_str(), out_);
  std::fputc('\n', out_);
  // Flushed after each line, so a program reading through a pipe gets an event when it happens and
  // not when the buffer fills.
  std::fflush(out_);
}

void ViewerReport::started(const CameraStream& camera, uint64_t hostTimeNs) {
  if (json_) {
    line("{\"type\":\"started\",\"uniqueID\":" + quoted(camera.uniqueID) +
         ",\"device\":" + std::to_string(camera.device) + ",\"stream\":" + std::to_string(camera.stream) +
         ",\"hostTimeNs\":" + std::to_string(hostTimeNs) + "}");
  } else {
    line("Reading \"Kestro Camera\" (" + camera.uniqueID + ")");
  }
}

// Any kind other than Black is reported as "producer", so a malformed frame must not be passed
// here.
void ViewerReport::change(FrameKind kind, uint64_t hostTimeNs, uint64_t frame, double secondsSinceStart) {
  const char* name = kind == FrameKind::Black ? "black" : "producer";
  if (json_) {
    line(std::string("{\"type\":\"change\",\"kind\":\"") + name + "\",\"frame\":" + std::to_string(frame) +
         ",\"hostTimeNs\":" + std::to_string(hostTimeNs) + ",\"seconds\":" + number(secondsSinceStart) + "}");
  } else {
    char text[96];
    std::snprintf(text, sizeof text, "%6.2f s  %s frames from frame %llu on", secondsSinceStart,
                  kind == FrameKind::Black ? "black" : "producer", static_cast<unsigned long long>(frame));
    line(text);
  }
}

// JSON carries the window and the run so far; the text shows the window alone and leaves the run's
// figures to summary().
void ViewerReport::tick(unsigned second, const Counts& window, const Counts& total) {
  if (json_) {
    line("{\"type\":\"tick\",\"second\":" + std::to_string(second) + ",\"window\":{" + countsJson(window) +
         "},\"total\":{" + countsJson(total) + "}}");
  } else {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%4u s  ", second);
    line(prefix + countsText(window));
  }
}

void ViewerReport::snapshot(const char* kind, const std::string& path) {
  if (json_) {
    line(std::string("{\"type\":\"snapshot\",\"kind\":\"") + kind + "\",\"path\":" + quoted(path) + "}");
  } else {
    line(std::string("Saved the ") + kind + " snapshot to " + path);
  }
}

void ViewerReport::cameraLost() { line(json_ ? "{\"type\":\"camera-lost\"}" : "The camera left the device list."); }

// Snapshot paths appear in the JSON form only, as null for a snapshot that was not written.
void ViewerReport::summary(double seconds, const char* reason, const Counts& total, const Snapshots& snapshots) {
  if (json_) {
    line("{\"type\":\"summary\",\"seconds\":" + number(seconds) + ",\"reason\":" + quoted(reason) + "," +
         countsJson(total) + ",\"snapshots\":{\"producer\":" + orNull(snapshots.producer) +
         ",\"black\":" + orNull(snapshots.black) + "}}");
    return;
  }
  char text[96];
  std::snprintf(text, sizeof text, "Summary (%s): %.1f s, %llu frames: ", reason, seconds,
                static_cast<unsigned long long>(total.frames));
  line(text + countsText(total));
}

}  // namespace kestro::viewer
