// A module of the suite for the loader's tests: one entry point that says who answered.

extern "C" __attribute__((visibility("default"))) int kivo_test_module_answer()
{
    return 42;
}
