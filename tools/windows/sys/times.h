/* The process times come from nec2c-shim.h on Windows. */
