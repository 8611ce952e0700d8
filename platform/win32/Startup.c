/* The executable's entry, in place of the C runtime's start-up code. That code parses a
   command line, sets up thread-local storage, floating-point and locale state and applies
   relocation fix-ups, none of which this program uses; it would be a fifth of the file.
   Global constructors still run: the compiler calls __main at the top of main, and __main
   is here too, since the runtime's own comes with unwind tables that would cost a section.
   The C runtime itself (msvcrt.dll) sets itself up when it is loaded, and its exit runs the
   functions registered here before the process ends. */

#include <windows.h>

#include <stdlib.h>

int main(void);

/* The start-up code would keep its own table; msvcrt.dll keeps one too. */
int atexit(void (*function)(void)) {
    return _onexit((_onexit_t)function) != NULL ? 0 : -1;
}

/* The linker's lists: -1, the functions in link order, then 0. */
typedef void (*ListedFunction)(void);
extern ListedFunction __CTOR_LIST__[];
extern ListedFunction __DTOR_LIST__[];

static void RunGlobalDestructors(void) {
    for (ListedFunction* function = __DTOR_LIST__ + 1; *function != NULL; ++function) {
        (*function)();
    }
}

/* Constructors run last listed first, as the compiler's own start-up code runs them. */
void __main(void) {
    ListedFunction* function = __CTOR_LIST__ + 1;
    while (*function != NULL) {
        ++function;
    }
    while (--function > __CTOR_LIST__) {
        (*function)();
    }
    atexit(RunGlobalDestructors);
}

void __stdcall VerifStartup(void) {
    exit(main());
}
