#pragma once

#include <functional>

// What every test case's fresh HOME gets besides its folders (tests/support/kivo_test_main.cpp
// makes a fresh HOME for each case).
namespace kivo::test {

// Adds `step` to what every fresh HOME gets once its folders are set, before the case runs: a
// fixture that every case of a kind of program needs registers itself so.
void addFreshHomeStep(std::function<void()> step);
// Runs the steps added by addFreshHomeStep (the test main, for each case's fresh HOME).
void runFreshHomeSteps();

} // namespace kivo::test
