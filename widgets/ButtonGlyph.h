#pragma once

#include <QIcon>
#include <QString>

// A button's picture as an icon. A picture twice as wide as high is a strip of two images: the first
// is shown normally, the second while the button is disabled. Any other picture is one image, and Qt
// greys it when disabled. A picture without transparency of its own takes its bottom-left pixel's
// colour as transparent. A picture that cannot be read gives a null icon.
QIcon glyphIcon(const QString& pictureFile);
