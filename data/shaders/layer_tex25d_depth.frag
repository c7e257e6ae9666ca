// Shadow casters: only the opaque part of a sprite casts a shadow; no colour is
// written (the shadow map has no colour attachment).
#version 330 core

uniform sampler2D u_textureSampler;

in vec4 v_color;
in vec2 v_textureUV;

void main()
{
    if (texture(u_textureSampler, v_textureUV).a * v_color.a < 0.5)
        discard;
}
