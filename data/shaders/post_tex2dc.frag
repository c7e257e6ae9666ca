// Post chain copy: the source texture times the vertex colour.
#version 330 core

uniform sampler2D u_textureSampler;

in vec4 v_color;
in vec2 v_textureUV;

out vec4 fragColor;

void main()
{
    fragColor = texture(u_textureSampler, v_textureUV) * v_color;
}
