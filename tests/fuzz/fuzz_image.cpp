// libFuzzer entry points for the image path.
#include "image_target.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    image_target_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    image_target_run(data, size);
    return 0;
}
