#include "main_windows.hpp"
int main() { return 0; }
