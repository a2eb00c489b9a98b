/* Added to the link of setup.exe, which has no C runtime start-up code (driver/main.cpp): nothing
   would run static constructors, C runtime initialisers or thread-local-storage callbacks, or
   patch the runtime pseudo-relocations of data imported from a DLL, so the link fails when any
   of them is linked in. The default linker script frames the constructor list with one -1 and
   one 0 word. */
ASSERT(___DTOR_LIST__ - ___CTOR_LIST__ == 8, "setup.exe: a static constructor needs C runtime start-up code, which setup.exe does not have")
ASSERT(___crt_xt_end__ == ___crt_xc_start__, "setup.exe: a C runtime initialiser (.CRT) needs C runtime start-up code, which setup.exe does not have")
ASSERT(___tls_end__ == ___tls_start__, "setup.exe: thread-local data needs C runtime start-up code, which setup.exe does not have")
ASSERT(__rt_psrelocs_size == 0, "setup.exe: data imported from a DLL without dllimport needs C runtime start-up code, which setup.exe does not have")
