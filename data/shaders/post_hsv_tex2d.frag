// Post chain colour grade: the colour matrix built from hue angle, saturation and
// value (to YIQ, rotate and scale the chroma, back to RGB). The matrix arrives with
// its rows in GL's columns, so the colour is multiplied from the left.
#version 330 core

uniform sampler2D u_textureSampler;
uniform mat3 u_hsvMat;

in vec4 v_color;
in vec2 v_textureUV;

out vec4 fragColor;

void main()
{
    vec4 texel = texture(u_textureSampler, v_textureUV);
    fragColor = vec4(clamp(texel.rgb * u_hsvMat, 0.0, 1.0), texel.a) * v_color;
}
