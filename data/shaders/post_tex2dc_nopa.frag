// Post chain colour pass: the source colour with the vertex colour, the alpha taken
// from the vertex colour alone (the scene targets' own alpha is not premultiplied
// and says nothing about coverage).
#version 330 core

uniform sampler2D u_textureSampler;

in vec4 v_color;
in vec2 v_textureUV;

out vec4 fragColor;

void main()
{
    vec4 texel = texture(u_textureSampler, v_textureUV);
    fragColor = vec4(texel.rgb * v_color.rgb, v_color.a);
}
