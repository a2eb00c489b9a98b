/* Added to the link of setup.exe, which has no C runtime start-up code (driver/main.cpp): nothing
   would run static constructors, C runtime initialisers or thread-local-storage callbacks, so the
   link fails when any of them is linked in. The default linker script frames the constructor and
   destructor lists with one -1 and one 0 word each. */
ASSERT(___DTOR_LIST__ - ___CTOR_LIST__ == 8, "setup.exe: a static constructor needs C runtime start-up code, which setup.exe does not have")
ASSERT(___crt_xt_end__ == ___crt_xc_start__, "setup.exe: a C runtime initialiser (.CRT) needs C runtime start-up code, which setup.exe does not have")
ASSERT(___tls_end__ == ___tls_start__, "setup.exe: thread-local data needs C runtime start-up code, which setup.exe does not have")
