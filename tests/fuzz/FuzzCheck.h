#pragma once
// Invariant checks of the fuzz targets. A broken invariant prints itself (and the replayed
// input's name, when there is one) and aborts, which libFuzzer and the replay test both
// report as a crash.

namespace smsfuzz {

// The name of the input being replayed; empty under libFuzzer.
void SetCurrentInput(const char* name);
[[noreturn]] void Fail(const char* expression, const char* file, int line);

}  // namespace smsfuzz

#define FUZZ_CHECK(cond) ((cond) ? (void)0 : ::smsfuzz::Fail(#cond, __FILE__, __LINE__))
