// Ground layer: atlas texel times the vertex colour, darkened where the sun is
// blocked.
#version 330 core

#include "shadow_common.glsl"

uniform sampler2D u_textureSampler;

in vec4 v_color;
in vec2 v_textureUV;
in vec4 v_shadowCoord;

out vec4 fragColor;

const float kShadowDarkness = 0.62; // brightness left in full shadow

void main()
{
    vec4 texel = texture(u_textureSampler, v_textureUV) * v_color;
    if (texel.a < 0.004)
        discard;
    float light = mix(kShadowDarkness, 1.0, sunLight(v_shadowCoord));
    fragColor = vec4(texel.rgb * light, texel.a);
}
@@ shadow_common.glsl
// Shared by the ground and water layers: how much sun reaches a point, from the
// shadow map (hardware depth comparison), softened over four neighbouring texels.
uniform sampler2DShadow u_shadowMap;

float sunLight(vec4 shadowCoord)
{
    vec3 coord = shadowCoord.xyz / shadowCoord.w;
    if (coord.x < 0.0 || coord.x > 1.0 || coord.y < 0.0 || coord.y > 1.0 || coord.z > 1.0)
        return 1.0; // outside the map: lit
    vec2 texel = 1.0 / vec2(textureSize(u_shadowMap, 0));
    float lit = 0.0;
    lit += texture(u_shadowMap, vec3(coord.xy + vec2(-0.5, -0.5) * texel, coord.z));
    lit += texture(u_shadowMap, vec3(coord.xy + vec2(0.5, -0.5) * texel, coord.z));
    lit += texture(u_shadowMap, vec3(coord.xy + vec2(-0.5, 0.5) * texel, coord.z));
    lit += texture(u_shadowMap, vec3(coord.xy + vec2(0.5, 0.5) * texel, coord.z));
    return lit * 0.25;
}
