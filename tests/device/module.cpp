// A kernel module as depmod indexes one: a .modinfo section naming the
// alias of the devices it drives, and nothing else.
__attribute__((section(".modinfo"), used)) static const char modinfo[] =
    "alias=" MODULE_ALIAS "\0license=GPL";
