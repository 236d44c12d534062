// Knobs for what the camera extension framework stand-in answers.
#pragma once

namespace standin::framework {

// How a consume request completes when no sample is waiting: with nothing,
// as by default, or with an error (what the platform does there is not
// known; the camera has to work either way). Process-wide; a process whose
// environment has KESTRO_STANDIN_EMPTY_CONSUME=error starts with errors, so
// a whole run of the extension program can be switched.
void answerEmptyConsumeWithError(bool withError);

}  // namespace standin::framework
