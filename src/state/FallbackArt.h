#pragma once
// Drawn stand-ins for pictures that are not among the resources: soft snow discs, a snow clump,
// leaves, garland pieces, the parts of a snowman and a tree, chosen by fixed substrings of the
// name; anything else is a translucent magenta square that is plainly a placeholder. Each call
// draws a new image at scale 1 (sizes are pixels); AssetName::image keeps it. Any thread.

#include "platform/Image.h"
#include "state/AssetName.h"

namespace tevra {

Image fallbackImage(const AssetName& name);

}  // namespace tevra
