/* The shared library is made of the static archives; this file only gives
   the target a source of its own. */
int tavzmd_export_anchor;
