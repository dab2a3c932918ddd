#pragma once

// Where a program of the suite finds itself and what it ships.

#include <QString>

namespace kivo {

// The folder of the running program, with a trailing '/'.
QString programFolder();

// The folder of the files the suite ships (the seed "User" folder, help, icons, data), with a
// trailing '/': share/kivo4 beside the program's bin folder (so the build tree and an
// installed tree look alike), else the installed prefix's share/kivo4.
QString shippedDataFolder();

} // namespace kivo
