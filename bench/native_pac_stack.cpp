/* How far below the stack line a PAC evaluation reaches, on Linux (see
 * pac/PacStackDepth.h): the thread runs on a stack mapped here. */
#include <pthread.h>
#include <sys/mman.h>

#include "pac/PacStackDepth.h"

namespace {

int result = 1;

void* Run(void* arguments)
{
    result = pacstack::RunOnThisThread(*static_cast<pacstack::Arguments*>(arguments));
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    pacstack::Arguments arguments = {argc, argv};
    void* stack = mmap(nullptr, pacstack::STACK_BYTES, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED)
        return 1;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, stack, pacstack::STACK_BYTES);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, Run, &arguments) != 0)
        return 1;
    pthread_join(thread, nullptr);
    return result;
}
