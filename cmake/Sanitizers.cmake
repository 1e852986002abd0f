# With VONDREL_SANITIZE every target is built and linked with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any finding stops the program.
if(VONDREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
