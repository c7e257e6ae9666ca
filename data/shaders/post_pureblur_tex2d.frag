// Post chain pure blur: a nine-tap Gaussian along one axis whose tap spacing is
// u_inputFactor2 hundredths of the texture (the horizontal pass is given the
// window's height / width ratio so both axes spread alike), mixed with the sharp
// source by u_inputFactor1 (0 keeps the source, 1 is the full blur).
#version 330 core

uniform sampler2D u_textureSampler;
uniform float u_inputFactor1; // blend amount
uniform float u_inputFactor2; // spread

in vec4 v_color;
in vec2 v_textureUV;
in vec2 v_direction;

out vec4 fragColor;

const float kWeights[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
const float kSpreadScale = 0.01; // texture widths per unit of spread

void main()
{
    vec2 step = v_direction * u_inputFactor2 * kSpreadScale;
    vec4 sharp = texture(u_textureSampler, v_textureUV);
    vec4 sum = sharp * kWeights[0];
    for (int i = 1; i < 5; ++i) {
        sum += texture(u_textureSampler, v_textureUV + step * float(i)) * kWeights[i];
        sum += texture(u_textureSampler, v_textureUV - step * float(i)) * kWeights[i];
    }
    fragColor = mix(sharp, sum, clamp(u_inputFactor1, 0.0, 1.0)) * v_color;
}
