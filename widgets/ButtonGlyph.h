#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// A button's picture as an icon. A picture twice as wide as high is a strip of two images: the first
// is shown normally, the second while the button is disabled. Any other picture is one image, and Qt
// greys it when disabled. A picture without transparency of its own takes its bottom-left pixel's
// colour as transparent. A picture that cannot be read gives a null icon. On a scaled desktop the icon is scaled
// smoothly to the device pixels the screen needs, keeping its size in the window's units.
QIcon glyphIcon(const QString& pictureFile);

// A picture read in the format its file name ends with (".xpm", ".png", ...), by Qt's own readers only. Reading
// by content would load every image format plugin to ask it, which costs a start more than the reading does.
// Null when the file cannot be read in that format.
QPixmap readPicture(const QString& pictureFile);
