# SPDX-License-Identifier: MIT
# With VONDREL_SANITIZE every target is built and linked with AddressSanitizer and
# UndefinedBehaviorSanitizer, and any finding stops the program.
if(VONDREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# With VONDREL_TSAN every target is built and linked with ThreadSanitizer (not together with the
# sanitizers above: they cannot share a process).
if(VONDREL_TSAN)
  if(VONDREL_SANITIZE)
    message(FATAL_ERROR "VONDREL_TSAN and VONDREL_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
