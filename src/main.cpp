// The program takes no command-line arguments.
#include "app/entry.h"

int main()
{
    return EntryRoutine();
}
