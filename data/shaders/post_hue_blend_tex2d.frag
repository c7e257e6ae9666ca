// Post chain hue blend: in YIQ space, turns each pixel's chroma towards the hue of
// u_hueColor by u_hueBlend (its strength kept), then scales the chroma by
// u_satScale and the luma by u_lumScale. Blend 0 with both scales 1 changes nothing.
#version 330 core

uniform sampler2D u_textureSampler;
uniform vec3 u_hueColor;
uniform float u_hueBlend;
uniform float u_satScale;
uniform float u_lumScale;

in vec4 v_color;
in vec2 v_textureUV;

out vec4 fragColor;

const mat3 kToYiq = mat3(0.299, 0.595716, 0.211456,
                         0.587, -0.274453, -0.522591,
                         0.114, -0.321263, 0.311135);
const mat3 kToRgb = mat3(1.0, 1.0, 1.0,
                         0.9563, -0.2721, -1.107,
                         0.621, -0.6474, 1.7046);

void main()
{
    vec4 texel = texture(u_textureSampler, v_textureUV);
    vec3 yiq = kToYiq * texel.rgb;
    vec2 chroma = yiq.yz;
    vec2 target = (kToYiq * u_hueColor).yz;
    float strength = length(chroma);
    float targetLength = length(target);
    if (targetLength > 1e-6)
        chroma = mix(chroma, target / targetLength * strength, clamp(u_hueBlend, 0.0, 1.0));
    yiq = vec3(yiq.x * u_lumScale, chroma * u_satScale);
    fragColor = vec4(clamp(kToRgb * yiq, 0.0, 1.0), texel.a) * v_color;
}
