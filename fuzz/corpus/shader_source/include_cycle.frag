#include "b.glsl"
void main() {}
@@ b.glsl
#include "c.glsl"
@@ c.glsl
#include "b.glsl"
#include "stage.frag"
#include "../secret.glsl"
