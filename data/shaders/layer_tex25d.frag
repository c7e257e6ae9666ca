// Static-object layer: atlas texel times the vertex colour.
#version 330 core

uniform sampler2D u_textureSampler;

in vec4 v_color;
in vec2 v_textureUV;

out vec4 fragColor;

void main()
{
    vec4 texel = texture(u_textureSampler, v_textureUV) * v_color;
    if (texel.a < 0.004)
        discard; // keeps clear pixels out of the depth buffer
    fragColor = texel;
}
