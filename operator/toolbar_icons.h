#pragma once

#include <QIcon>

// The toolbar pictures, drawn in code at 16 x 16 pixels.
namespace pictures {

QIcon yellowPicture();       // a yellow sheet
QIcon greenDiscLeftArrow();  // green disc, white left arrow
QIcon greenDiscRightArrow(); // green disc, white right arrow
QIcon arrowsPointingApart(); // two arrows pointing apart
QIcon floppyDisk();          // a floppy disk
QIcon redDiscCross();        // red disc, white cross

} // namespace pictures
