#include "app.h"

int main() { vantle::run(); }
