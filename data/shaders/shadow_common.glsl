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
