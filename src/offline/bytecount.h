#pragma once

#include <QString>

/// A byte count in decimal units with German number formatting, the way file
/// sizes are written on screen: "512 Byte", "12 KB", "1,5 MB", "3 MB", "1,25 GB".
QString byteCountText(qint64 bytes);
