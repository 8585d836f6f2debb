// Folder bitmaps of our own, for where the icon theme draws an open folder
// just like a closed one and the chooser could not show which folders are
// open levels.
#pragma once

#include <QPixmap>

#include <memory>

namespace tagablage::ui {

// An 18 by 16 bitmap with a transparent background: a closed folder, or an
// open one with its front flap folded down.
std::unique_ptr<QPixmap> DrawnFolderBitmap(bool open);

}  // namespace tagablage::ui
