#pragma once
// How the stores keep their files, set once by the program at start. On: FileSaver writes on its
// background queue and the settings and state stores look at their files every two seconds for
// changes made elsewhere (another instance, a hand edit). Off (tests, tools): each save is written
// on the caller's thread when handed over, retried on the loop, and nothing is watched.

namespace tevra {

void setSavesInBackground(bool on);
bool savesInBackground();

}  // namespace tevra
