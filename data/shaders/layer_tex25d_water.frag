// Water layer: atlas texel times the vertex colour; shadows on water are lighter
// than on the ground because the surface also reflects the sky.
#version 330 core

#include "shadow_common.glsl"

uniform sampler2D u_textureSampler;

in vec4 v_color;
in vec2 v_textureUV;
in vec4 v_shadowCoord;

out vec4 fragColor;

const float kShadowDarkness = 0.78; // brightness left in full shadow

void main()
{
    vec4 texel = texture(u_textureSampler, v_textureUV) * v_color;
    if (texel.a < 0.004)
        discard;
    float light = mix(kShadowDarkness, 1.0, sunLight(v_shadowCoord));
    fragColor = vec4(texel.rgb * light, texel.a);
}
