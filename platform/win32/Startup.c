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

/* The compiler's call to run the global constructors, in place of libmingw32's, whose
   unwind tables would take a section of the file of their own. The linker lays out both
   lists: a count or -1, the functions, then a null. */
extern void (*__CTOR_LIST__[])(void);
extern void (*__DTOR_LIST__[])(void);

static void RunDestructors(void) {
    for (void (**destructor)(void) = __DTOR_LIST__ + 1; *destructor != NULL; ++destructor) {
        (*destructor)();
    }
}

void __main(void) {
    static int done;
    if (done) {
        return;
    }
    done = 1;
    size_t count = 0;
    while (__CTOR_LIST__[count + 1] != NULL) {
        ++count;
    }
    for (; count > 0; --count) {
        __CTOR_LIST__[count]();
    }
    atexit(RunDestructors);
}
