#include "platform/engine.h"
#include "platform/log.h"

int main() {
    engine::Engine engine;
    for (int i = 0; i < 10; ++i) engine.step(1.0f / 60.0f);
    return 0;
}
