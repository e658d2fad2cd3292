# The imgdump test runs the built tool as a child process.
if(TARGET image_unit_tests AND TARGET imgdump)
  add_dependencies(image_unit_tests imgdump)
endif()
