// Post chain soft blur: a nine-tap Gaussian along one axis, one texel apart (the two
// passes together give a separable blur). A flat image stays flat.
#version 330 core

uniform sampler2D u_textureSampler;

in vec4 v_color;
in vec2 v_textureUV;
in vec2 v_direction;

out vec4 fragColor;

const float kWeights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);

void main()
{
    vec2 step = v_direction / vec2(textureSize(u_textureSampler, 0)) * 1.5;
    vec4 sum = texture(u_textureSampler, v_textureUV) * kWeights[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(u_textureSampler, v_textureUV + step * float(i)) * kWeights[i];
        sum += texture(u_textureSampler, v_textureUV - step * float(i)) * kWeights[i];
    }
    fragColor = sum * v_color;
}
