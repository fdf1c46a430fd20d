#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Wide-character classification as on Windows: non-ASCII letters count.
    std::setlocale(LC_ALL, "C.UTF-8");
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
