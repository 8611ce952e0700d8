/* The executable's entry, in place of the C runtime's start-up code. That code parses a
   command line, sets up thread-local storage, floating-point and locale state and applies
   relocation fix-ups, none of which this program uses; it would be a fifth of the file.
   Global constructors still run: the compiler calls __main at the top of main. The C
   runtime itself (msvcrt.dll) sets itself up when it is loaded, and its exit runs the
   functions registered here before the process ends. */

#include <windows.h>

#include <stdlib.h>

int main(void);

/* The start-up code would keep its own table; msvcrt.dll keeps one too. */
int atexit(void (*function)(void)) {
    return _onexit((_onexit_t)function) != NULL ? 0 : -1;
}

void __stdcall VerifStartup(void) {
    exit(main());
}
