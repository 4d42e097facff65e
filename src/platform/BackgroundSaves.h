#pragma once
// Where FileSaver writes: the program turns on its background queue at start; left off (tests,
// tools), each save is written on the caller's thread when handed over, and retried on the loop.

namespace tevra {

void setSavesInBackground(bool on);

}  // namespace tevra
